/*
 * Turns a text into styled markup with clickable web addresses. vonuLinkPieces splits the text at
 * http(s) addresses. rebuild escapes every piece, puts the optional leading pieces in front with
 * bold and colour, and numbers each link, and activate maps a clicked href back to the stored
 * address. Setting text or leading triggers rebuild, which emits styledTextChanged only when the
 * markup or the link list changed.
 */
#include "vonu_tap_text.h"
#include "widgets/open_external.h"

#include <QColor>
#include <QRegularExpression>
#include <QVariantMap>

namespace {

// White space counts in the Unicode sense, as in the browsers' own patterns.
const QRegularExpression& addressPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("https?://[^\\s<>\"]+"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& tailPattern()
{
    // A trailing run of sentence marks, closing brackets or quotes, matched only at the very end
    // of a found address.
    static const QRegularExpression pattern(QStringLiteral(u"[.,;:!?)\\]}'\u0964]+$"));
    return pattern;
}

// Escaped for styled text; line breaks become explicit so they survive.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

} // namespace

QList<LinkPiece> vonuLinkPieces(const QString& text)
{
    QList<LinkPiece> pieces;
    qsizetype position = 0;
    for (auto matches = addressPattern().globalMatch(text); matches.hasNext();) {
        const auto match = matches.next();
        QString address = match.captured();
        const auto tail = tailPattern().match(address);
        if (tail.hasMatch())
            address.truncate(tail.capturedStart());
        const qsizetype start = match.capturedStart();
        if (position < start)
            pieces.append({text.mid(position, start - position), false});
        pieces.append({address, true});
        position = start + address.size();
    }
    if (position < text.size())
        pieces.append({text.mid(position), false});
    return pieces;
}

void VonuTapTextController::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    rebuild();
}

void VonuTapTextController::setLeading(const QVariantList& leading)
{
    if (leading == m_leading)
        return;
    m_leading = leading;
    Q_EMIT leadingChanged();
    rebuild();
}

void VonuTapTextController::rebuild()
{
    QString styled;
    for (const auto& value : std::as_const(m_leading)) {
        const QVariantMap piece = value.toMap();
        QString shown = escaped(piece.value(QStringLiteral("text")).toString());
        if (piece.value(QStringLiteral("bold")).toBool())
            shown = QLatin1String("<b>") + shown + QLatin1String("</b>");
        // The colour name is escaped as well, so a quote in it cannot close the attribute.
        const QString color = piece.value(QStringLiteral("color")).toString();
        // Only a colour Qt can read goes into the markup.
        if (QColor::isValidColorName(color))
            shown = QLatin1String("<font color=\"") + color.toHtmlEscaped() + QLatin1String("\">") + shown
                    + QLatin1String("</font>");
        styled += shown;
    }
    QStringList links;
    for (const auto& piece : vonuLinkPieces(m_text)) {
        if (!piece.isLink) {
            styled += escaped(piece.text);
            continue;
        }
        // The href is the link's index in links: the second address gets href "1", and
        // activate("1") opens links.at(1).
        styled += QLatin1String("<a href=\"") + QString::number(links.size()) + QLatin1String("\">")
                  + escaped(piece.text) + QLatin1String("</a>");
        links.append(piece.text);
    }
    // Output that did not change emits nothing, which also covers a leading change that renders
    // the same.
    if (styled == m_styledText && links == m_links)
        return;
    m_styledText = styled;
    m_links = links;
    Q_EMIT styledTextChanged();
}

void VonuTapTextController::activate(const QString& href)
{
    bool ok = false;
    const int index = href.toInt(&ok);
    // A non-number, or an index outside the current links, is ignored, so an href from older
    // markup cannot reach past the list.
    if (ok && index >= 0 && index < m_links.size())
        open(m_links.at(index));
}

void VonuTapTextController::open(const QString& address)
{
    openExternal(this, address);
}
