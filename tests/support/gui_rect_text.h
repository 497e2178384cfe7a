#pragma once
// A rectangle in the X geometry form ("800x600+0+0"), for messages about where windows went.
#include <QRect>
#include <QString>

#include <string>

namespace vemra::test {

inline std::string RectText(const QRect& r)
{
    return QStringLiteral("%1x%2%3%4%5%6")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x() < 0 ? "" : "+")
        .arg(r.x())
        .arg(r.y() < 0 ? "" : "+")
        .arg(r.y())
        .toStdString();
}

} // namespace vemra::test
