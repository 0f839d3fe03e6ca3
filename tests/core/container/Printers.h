#pragma once
// Readable failure messages: QString as UTF-8 text, QByteArray as hex.

#include <QByteArray>
#include <QString>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.left(200).toStdString() << (text.size() > 200 ? "\" ..." : "\"");
}

inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    // Long values (whole containers) are cut: the head is what tells them apart.
    *out << bytes.size() << " bytes, hex " << bytes.left(64).toHex(' ').toStdString()
         << (bytes.size() > 64 ? " ..." : "");
}
