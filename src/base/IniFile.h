#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// An INI file read and written one key at a time. Every read looks at the file as it is on disk,
// and every write re-reads the file, changes the one key and replaces the file at once, so keys
// written meanwhile by another part of the program (or by another running instance) are kept
// and a failed write never leaves a truncated file behind. Sections and keys are compared
// without regard to letter case; values are UTF-8.
class TIniFile {
public:
    explicit TIniFile(const QString& fileName);

    QString FileName() const { return fileName_; }

    // The value of a key; def when the key is missing (an empty value is returned as empty).
    QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
    // A decimal integer; def when the key is missing, empty or not a number.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // Any non-zero integer reads as true; def when the key has no integer.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    bool ValueExists(const QString& section, const QString& key) const;

    // Each write goes to the file at once; false (with LastError) when the file cannot be saved,
    // and then the file keeps what it held. A write that changes nothing leaves the file untouched.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    // Several keys of one section in one save of the file.
    bool WriteStrings(const QString& section, const QList<QPair<QString, QString>>& values);
    bool WriteInteger(const QString& section, const QString& key, int value);
    // Stored as "1" and "0".
    bool WriteBool(const QString& section, const QString& key, bool value);

    QString LastError() const { return lastError_; }

private:
    QString fileName_;
    QString lastError_;
};

// Makes the bytes of an INI file ready for the parser, which reads UTF-8 up to the first NUL:
// UTF-16 and UTF-32 files with a byte-order mark become UTF-8 (wide tells), and NUL bytes are
// dropped so the keys after them are kept. False with error when the wide text is malformed.
bool IniTextToParse(QByteArray& data, QString* error = nullptr, bool* wide = nullptr);
