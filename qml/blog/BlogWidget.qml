pragma Singleton
import QtQuick
import Lumeno
import Lumeno.Core

// The blog's three bottom sheets. Each returns a Promise that resolves when its sheet (and
// any sheet it leads to) has closed. `host` is the screen to open over.
QtObject {
    id: widget

    // The options of a comment: "reply" (signed in only) then opens the comment sheet,
    // "report" the report sheet.
    function showOptionDialog(blogId, commentId, isLoggedIn, host) {
        return ViewHelpers.baseBottomSheet(sheet("optionsSheet"), host, { isLoggedIn: !!isLoggedIn }).then(choice => {
            if (choice === "reply")
                return showReplayDialog(blogId, commentId, host)
            if (choice === "report")
                return showReportDialog(commentId, host)
            return undefined
        })
    }
    // A comment on the article (commentId null) or a reply to the comment commentId.
    function showReplayDialog(blogId, commentId, host) {
        return ViewHelpers.baseBottomSheet(sheet("commentSheet"), host,
                                           { blogId: blogId, commentId: commentId === undefined ? null : commentId })
    }
    function showReportDialog(commentId, host) {
        return ViewHelpers.baseBottomSheet(sheet("reportSheet"), host, { commentId: commentId })
    }

    // Made when first needed (the sheets are types of this module, as this singleton is).
    property Component optionsSheet: null
    property Component commentSheet: null
    property Component reportSheet: null
    function sheet(name) {
        if (!widget[name])
            widget[name] = Qt.createComponent({ optionsSheet: "BlogOptionsSheet.qml", commentSheet: "BlogCommentSheet.qml",
                                             reportSheet: "BlogReportSheet.qml" }[name])
        return widget[name]
    }
}
