#pragma once
// The exit codes of orufax-cli, one list for every command. The README's orufax-cli section
// and the manual page (packaging/orufax-cli.1.in) tell the same list; a command returns
// only the codes that can happen to it.
namespace orufax::cli {

enum Exit : int {
    kDone = 0,
    kFailed = 1,        // a conversion or data error, an unusable file, a refused check or resend
    kUsage = 2,         // the command line, or an endpoints file that cannot be used
    kNoSubmission = 3,  // convert, send: no submission file (or not one for every file)
    kRefused = 3,       // sms: the gateway or the reply-number service refused
    kConnection = 4,    // connection, login, upload or transfer failure
    kSettings = 5,      // settings missing or unreadable
    kNotConfirmed = 6,
    kNotRecorded = 7,  // sent or resent, but its register line could not be stored
    kBusy = 8,         // the working folder's turn could not be had
    kDuplicate = 9,    // send: the same content was sent in the last 24 hours; not sent again
};

}  // namespace orufax::cli
