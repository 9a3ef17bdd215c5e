#pragma once

#include "platform/Commands.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"

#include <utility>

// The reader's commands run through the same guard as every window's, but the reader shows
// an error in a plain message box of its own.

// Shows the error being handled in the reader's message box; call it only inside a catch
// block. An exception of no known kind gets the general error report.
inline void ReportReaderError()
{
    try {
        throw;
    } catch (const TError& error) {
        Dialogs().MessageDlg(error.text(), TMsgDlgType::mtError, mbOK);
    } catch (const std::exception& error) {
        Dialogs().MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
    } catch (...) {
        ReportCurrentException();
    }
}

// Connects `signal` of `sender` to one of the reader's commands: an error it raises goes to
// ReportReaderError. The handler takes as many of the signal's leading arguments as it
// needs, none included.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection ConnectReaderCommand(const Sender* sender, Signal signal, const QObject* context,
                                             Handler handler)
{
    return Commands::connectWith(ReportReaderError, sender, signal, context, std::move(handler));
}
