#pragma once

#include <QString>
#include <stdexcept>

// Failures that a command does not check itself travel as exceptions derived from
// std::runtime_error. The message names the file, entry and cause; what() is UTF-8.
class TError : public std::runtime_error
{
public:
    explicit TError(const QString& message) : std::runtime_error(message.toStdString()), m_text(message) {}
    // The message as the user sees it.
    const QString& text() const noexcept { return m_text; }
    // A short name of the kind of failure, shown with the details of the error dialog.
    virtual const char* kind() const noexcept { return "Error"; }

private:
    QString m_text;
};

// Text that Windows-1252 cannot hold, or that carries a format's own separator.
class TEncodingError : public TError
{
public:
    using TError::TError;
    const char* kind() const noexcept override { return "Text error"; }
};

// A file that cannot be opened, read, created or written.
class TFileError : public TError
{
public:
    using TError::TError;
    const char* kind() const noexcept override { return "File error"; }
};

// A stored record, list or document whose content does not follow its format.
class TFormatError : public TError
{
public:
    using TError::TError;
    const char* kind() const noexcept override { return "Format error"; }
};

// A missing or malformed settings file.
class TSettingsError : public TError
{
public:
    using TError::TError;
    const char* kind() const noexcept override { return "Settings error"; }
};

// Any failure of the ZIP archive component.
class TZipError : public TError
{
public:
    using TError::TError;
    const char* kind() const noexcept override { return "Archive error"; }
};
