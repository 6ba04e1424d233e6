pragma Singleton
import QtQuick
import Lumeno.Core

// Dates of records as the interface shows them.
QtObject {
    // Seconds since 1970-01-01 UTC as "d MMM y" in UTC, with the month names of the
    // interface language (14 Nov 2023, 14 نوفمبر 2023). Bindings that call it follow a
    // change of language. An absent time counts as 0.
    function timeStampToDate(seconds) {
        const value = seconds === undefined || seconds === null ? 0 : Number(seconds)
        return DateFormat.timeStampToDate(value, Translations.language)
    }

    // Milliseconds since 1970-01-01 UTC as "d MMM y  hh:mm" in the host's time, 12-hour clock
    // with the interface language's marker (14 Nov 2023  10:13 PM, 14 نوفمبر 2023  10:13 م).
    // An absent time counts as 0.
    function timeStampToDateHour(milliseconds) {
        const value = milliseconds === undefined || milliseconds === null ? 0 : Number(milliseconds)
        return DateFormat.timeStampToDateHour(value, Translations.language)
    }
}
