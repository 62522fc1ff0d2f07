/*
 * Checks three things: how free text is split into link and plain pieces, how an address becomes
 * an external link target, and how the tap-text controller builds escaped, styled markup with
 * numbered links. QTest feeds each row of a data slot to its paired slot through QFETCH. The
 * pieces check also joins the pieces back together, so a piece that is dropped, duplicated or
 * overlapping fails. The rows hold the rules: only http and https are linked, closing marks at the
 * end stay outside the link, any whitespace ends an address, and markup in the input shows as
 * text.
 */
#include "link/vonu_tap_text.h"
#include "widgets/open_external.h"

#include <QTest>

namespace {

// "L|" marks a link piece, "T|" a plain one, so a failure prints readably.
QStringList shown(const QList<LinkPiece>& pieces)
{
    QStringList out;
    // Pieces keep their order, so a pair of swapped or merged pieces fails the comparison.
    for (const auto& piece : pieces)
        out.append((piece.isLink ? QStringLiteral("L|") : QStringLiteral("T|")) + piece.text);
    return out;
}

} // namespace

// Groups three table-driven checks; QTest runs each slot once for every row that its _data slot
// adds.
class VonuLinkPiecesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("full stop then words")
            << "See https://a.com/x. More here" << QStringList{"T|See ", "L|https://a.com/x", "T|. More here"};
        QTest::newRow("round brackets") << "(https://a.com/p)" << QStringList{"T|(", "L|https://a.com/p", "T|)"};
        // A Devanagari full stop counts as a closing mark just as an ASCII one does.
        QTest::newRow("Devanagari full stop at the end")
            << QString::fromUtf8("देखें https://a.com।") << QStringList{QString::fromUtf8("T|देखें "), "L|https://a.com", QString::fromUtf8("T|।")};
        QTest::newRow("double quotes") << "\"https://a.com\" ok" << QStringList{"T|\"", "L|https://a.com", "T|\" ok"};
        QTest::newRow("no address") << "just words." << QStringList{"T|just words."};
        // Empty input is expected to give no pieces at all, not one empty plain piece.
        QTest::newRow("empty") << "" << QStringList{};
        // The scheme is matched without regard to case, and the link text keeps the case the input
        // was written in.
        QTest::newRow("capital scheme") << "HTTPS://A.com go" << QStringList{"L|HTTPS://A.com", "T| go"};
        QTest::newRow("two addresses")
            << "http://a.b and https://c.d" << QStringList{"L|http://a.b", "T| and ", "L|https://c.d"};
        QTest::newRow("a run of closing marks")
            << "at https://a.com/?!)]}'.;:," << QStringList{"T|at ", "L|https://a.com/", "T|?!)]}'.;:,"};
        QTest::newRow("inner punctuation stays")
            << "https://a.com/a.b,c?d=1 end" << QStringList{"L|https://a.com/a.b,c?d=1", "T| end"};
        QTest::newRow("angle brackets") << "<https://a.com>" << QStringList{"T|<", "L|https://a.com", "T|>"};
        // A no-break space ends the address like an ordinary space and opens the plain piece.
        QTest::newRow("no-break space ends it")
            << QString::fromUtf8("https://a.com\u00a0next") << QStringList{"L|https://a.com", QString::fromUtf8("T|\u00a0next")};
        QTest::newRow("line break ends it") << "https://a.com\nnext" << QStringList{"L|https://a.com", "T|\nnext"};
        // A scheme followed straight away by a space is not linked at all.
        QTest::newRow("scheme alone") << "http:// x" << QStringList{"T|http:// x"};
        QTest::newRow("other schemes stay plain")
            << "ftp://a.com javascript:alert(1)" << QStringList{"T|ftp://a.com javascript:alert(1)"};
        QTest::newRow("only closing marks after the scheme")
            << "http://." << QStringList{"L|http://", "T|."};
    }
    void pieces()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, pieces);
        const auto built = vonuLinkPieces(text);
        QCOMPARE(shown(built), pieces);
        QString joined;
        for (const auto& piece : built)
            joined += piece.text;
        // The joined pieces must equal the input exactly, so splitting neither adds nor loses
        // characters.
        QCOMPARE(joined, text);
    }

    void linkTarget_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QUrl>("target");
        QTest::newRow("https") << "https://a.com/x?y=1" << QUrl("https://a.com/x?y=1");
        // The scheme and host are expected in the lower-case form that QUrl gives.
        QTest::newRow("capital http") << "HTTP://A.com" << QUrl("http://a.com");
        // An empty QUrl marks a rejected address: a non-web scheme, a missing host or an
        // unparseable address.
        QTest::newRow("javascript") << "javascript:alert(1)" << QUrl();
        QTest::newRow("no host") << "http://" << QUrl();
        QTest::newRow("ftp") << "ftp://a.com" << QUrl();
        QTest::newRow("not an address") << "http://a b" << QUrl();
    }
    void linkTarget()
    {
        QFETCH(QString, address);
        QFETCH(QUrl, target);
        QCOMPARE(externalLink(address), target);
    }

    void styledTextIsBuiltFromEscapedPieces_data()
    {
        QTest::addColumn<QVariantList>("leading");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("styled");
        QTest::addColumn<QStringList>("links");
        // Markup and ampersands are escaped even inside the link text, the href holds the link's
        // index rather than the address, and links() keeps the raw, unescaped address.
        QTest::newRow("markup stays text")
            << QVariantList{} << "<b>x</b> & https://a.com/?q=1&r=<i>"
            << "&lt;b&gt;x&lt;/b&gt; &amp; <a href=\"0\">https://a.com/?q=1&amp;r=</a>&lt;i&gt;"
            << QStringList{"https://a.com/?q=1&r="};
        // Leading segments go before the text and are escaped too; a bold segment is wrapped in b
        // tags, and a newline in the text becomes br.
        QTest::newRow("bold author first")
            << QVariantList{QVariantMap{{"text", "<zoya>"}, {"bold", true}}, QVariantMap{{"text", " "}}}
            << "hi\nthere" << "<b>&lt;zoya&gt;</b> hi<br>there" << QStringList{};
        // Only the hex colour yields a font tag; the quote-and-tag colour is dropped, and its text
        // stays plain.
        QTest::newRow("only readable colours")
            << QVariantList{QVariantMap{{"text", "a"}, {"color", "#ff0000"}}, QVariantMap{{"text", "b"}, {"color", "\"><img"}}}
            << "" << "<font color=\"#ff0000\">a</font>b" << QStringList{};
        // Link indexes follow the order of appearance, starting at 0.
        QTest::newRow("links numbered in order")
            << QVariantList{} << "http://a.b http://c.d"
            << "<a href=\"0\">http://a.b</a> <a href=\"1\">http://c.d</a>" << QStringList{"http://a.b", "http://c.d"};
    }
    void styledTextIsBuiltFromEscapedPieces()
    {
        QFETCH(QVariantList, leading);
        QFETCH(QString, text);
        QFETCH(QString, styled);
        QFETCH(QStringList, links);
        VonuTapTextController controller;
        controller.setLeading(leading);
        controller.setText(text);
        QCOMPARE(controller.styledText(), styled);
        QCOMPARE(controller.links(), links);
    }
};

QTEST_GUILESS_MAIN(VonuLinkPiecesTest)
#include "vonu_link_pieces_test.moc"
