/*
 * Finds child elements by name, locates folders under the installation root, and turns form fields
 * and number lists into text and back. The functions share no state; directoryOf alone depends on
 * the environment and the application's folder.
 */
#include "pqXMLUtil.h"

#include "LathwerkXmlElement.h"

#include <QCoreApplication>
#include <QStringList>

LathwerkXmlElement* pqXMLUtil::FindNestedElementByName(const LathwerkXmlElement* element, const char* name)
{
    if (!element || !name)
        return nullptr;
    return element->findNestedElementByName(QString::fromUtf8(name));
}

LathwerkXmlElement* pqXMLUtil::FindNestedElementByName(const LathwerkXmlElement* element, const QString& name)
{
    if (!element)
        return nullptr;
    return element->findNestedElementByName(name);
}

QDir pqXMLUtil::directoryOf(const QString& name)
{
    QDir dir;
    const QByteArray root = qgetenv("ORVANTIDE_ROOT");
    if (!root.isEmpty()) {
        // The variable names the root itself, so no step up follows; an application in /opt/x/bin
        // gives /opt/x instead.
        dir = QDir(QString::fromLocal8Bit(root));
    } else {
        dir = QDir(QCoreApplication::applicationDirPath());
        dir.cdUp();
    }
    dir.cd(name);
    return dir;
}

QString pqXMLUtil::NumberText(const QString& text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("0") : text;
}

QString pqXMLUtil::GetStringFromIntList(const QList<int>& list)
{
    QStringList parts;
    for (int v : list)
        parts << QString::number(v);
    return parts.join(QLatin1Char('.'));
}

QList<int> pqXMLUtil::GetIntListFromString(const char* value)
{
    QList<int> list;
    if (!value)
        return list;
    // An empty but non-null text splits into one empty part, so it gives a list holding a single
    // 0, not an empty list.
    const QStringList parts = QString::fromUtf8(value).split(QLatin1Char('.'), Qt::KeepEmptyParts);
    for (const QString& part : parts)
        list << part.toInt(nullptr, 10);
    return list;
}
