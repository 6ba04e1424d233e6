import QtQuick
import Lumeno

// Shown while the screen is being captured: the reason, and nothing to act on.
Rectangle {
    id: page
    objectName: "blankPage"
    property string routeName: "/blankPage"
    property var routeArgument
    color: AppThemes.current.scaffoldBackgroundColor

    CustomTextWidget {
        objectName: "blankPageMessage"
        anchors.centerIn: parent
        width: parent.width - Sizes.w(36)
        horizontalAlignment: Text.AlignHCenter
        maxLines: 4
        textThemeStyle: TextThemeStyleEnum.headlineSmall
        label: "لا يمكن استخدام البرنامج اثناء استخدام احد تطبيقات تسجيل الشاشة او التحكم في الاجهزة"
    }
}
