/*
 * Rethrows the exception being handled so it can be sorted: a standard exception goes to
 * ReportException, anything else to the error dialog with a fixed text, and if reporting throws,
 * standard error gets the message.
 */
#include "platform/Commands.h"

#include "platform/Dialogs.h"

#include <cstdio>

void ReportCurrentException()
{
    try {
        throw;
    } catch (const std::exception& error) {
        try {
            ReportException(error);
        } catch (...) {
            std::fprintf(stderr, "Tarnwick Pro: %s\n", error.what());
        }
    } catch (...) {
        try {
            Dialogs().ShowError(QStringLiteral("An unexpected error occurred."),
                                QStringLiteral("Unknown error"));
        } catch (...) {
            std::fprintf(stderr, "Tarnwick Pro: an unexpected error occurred\n");
        }
    }
}
