// The merge list's rules without a window: moving, removing and the drop filter.

#include "gui/MergeListRules.h"

#include <QtTest>

using namespace tavisk;

namespace {

// "ABCD" with selection "0110" -> flags
std::vector<bool> Flags(const QString& bits)
{
    // Each '1' becomes true and any other character becomes false. An empty string gives an empty
    // list.
    std::vector<bool> flags;
    for (const QChar c : bits)
        flags.push_back(c == QLatin1Char('1'));
    return flags;
}

// Maps row indices to letters: 0 becomes 'A', 1 becomes 'B'. So the order {1, 0, 2} reads "BAC",
// the original rows listed in their new places.
QString Letters(const std::vector<int>& order)
{
    QString letters;
    for (const int i : order)
        letters += QChar(QLatin1Char('A').unicode() + i);
    return letters;
}

// The inverse of Flags, so expected selections can be written as strings.
QString Bits(const std::vector<bool>& flags)
{
    QString bits;
    for (const bool f : flags)
        bits += f ? QLatin1Char('1') : QLatin1Char('0');
    return bits;
}

} // namespace

class MergeListRulesTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the direction, the selection before, the expected order of the original rows,
    // and the selection after. The selection follows the rows that moved.
    void moves_data()
    {
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("selectedAfter");

        // B and C move above A, and the selection is then the top two rows.
        QTest::newRow("middle block up") << true << "0110" << "BCAD" << "1100";
        QTest::newRow("middle block down") << false << "0110" << "ADBC" << "0011";
        // A block already at the edge rotates within itself, A and B trading places, instead of
        // leaving the list.
        QTest::newRow("top pair up rotates") << true << "110" << "BAC" << "110";
        QTest::newRow("all up rotates") << true << "111" << "BCA" << "111";
        QTest::newRow("all down rotates") << false << "111" << "CAB" << "111";
        QTest::newRow("bottom pair down rotates") << false << "011" << "ACB" << "011";
        QTest::newRow("first alone up stays") << true << "100" << "ABC" << "100";
        QTest::newRow("last alone down stays") << false << "001" << "ABC" << "001";
        QTest::newRow("nothing selected") << true << "000" << "ABC" << "000";
        // Each selected row swaps with the one above it: B with A, and D with C.
        QTest::newRow("split selection up") << true << "01010" << "BADCE" << "10100";
        QTest::newRow("empty list up") << true << "" << "" << "";
        QTest::newRow("empty list down") << false << "" << "" << "";
        QTest::newRow("one row down") << false << "1" << "A" << "1";
    }

    void moves()
    {
        QFETCH(bool, up);
        QFETCH(QString, selected);
        QFETCH(QString, order);
        QFETCH(QString, selectedAfter);
        // The same table drives both directions. The flag picks MoveSelectionUp or
        // MoveSelectionDown.
        const ListArrangement rows = up ? MoveSelectionUp(Flags(selected)) : MoveSelectionDown(Flags(selected));
        QCOMPARE(Letters(rows.order), order);
        QCOMPARE(Bits(rows.selected), selectedAfter);
    }

    // `before` is an index into the original list, before which the selected rows are dropped. It
    // may equal the row count, or exceed it to mean the bottom.
    void moveTo_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("selectedAfter");

        QTest::newRow("split selection to the top") << "01010" << 0 << "BDACE" << "11000";
        QTest::newRow("split selection to the bottom") << "01010" << 5 << "ACEBD" << "00011";
        QTest::newRow("past the end is the bottom") << "100" << 9 << "BCA" << "001";
        // A and B dropped before D land after C, the one unselected row ahead of index 3, so the
        // order is C, A, B, D.
        QTest::newRow("dropped before a later row") << "1100" << 3 << "CABD" << "0110";
        QTest::newRow("dropped before an earlier row") << "0011" << 1 << "ACDB" << "0110";
        // Dropping onto or just below the selection itself leaves both the order and the selection
        // unchanged.
        QTest::newRow("dropped before one of its own rows") << "0110" << 2 << "ABCD" << "0110";
        QTest::newRow("dropped below itself") << "0100" << 2 << "ABCD" << "0100";
        QTest::newRow("nothing selected") << "000" << 0 << "ABC" << "000";
        QTest::newRow("empty list") << "" << 0 << "" << "";
    }

    void moveTo()
    {
        QFETCH(QString, selected);
        QFETCH(int, before);
        QFETCH(QString, order);
        QFETCH(QString, selectedAfter);
        const ListArrangement rows = MoveSelectionTo(Flags(selected), before);
        QCOMPARE(Letters(rows.order), order);
        QCOMPARE(Bits(rows.selected), selectedAfter);
    }

    void sortByNameIsNatural()
    {
        // A: 10-x, B: 2-x, C: b.pptx in /z, D: B.pptx in /a, E: 2-x again in /a, F: a10, G: a9
        const std::vector<RowName> rows{{"10-x.pptx", "/m/10-x.pptx"}, {"2-x.pptx", "/m/2-x.pptx"},
                                        {"b.pptx", "/z/b.pptx"},       {"B.pptx", "/a/B.pptx"},
                                        {"2-x.pptx", "/a/2-x.pptx"},   {"a10.pptx", "/m/a10.pptx"},
                                        {"a9.pptx", "/m/a9.pptx"}};
        // Rows B and G are selected before the sort.
        const ListArrangement sorted = SortByName(rows, Flags(QStringLiteral("0100001")));
        // The expected order puts 2-x before 10-x and a9 before a10. Where the same name appears
        // twice, E (/a) comes before B (/m). D (/a) comes before C (/z).
        QCOMPARE(Letters(sorted.order), QStringLiteral("EBAGFDC"));
        // The selection follows the rows: B ends at position 1 and G at position 3.
        QCOMPARE(Bits(sorted.selected), QStringLiteral("0101000"));
    }

    void removal_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("previous");
        QTest::addColumn<QString>("remaining");
        // `lastRemoved` is the last selected index minus the selected rows before it.
        QTest::addColumn<int>("lastRemoved");

        // Rows 2 and 5 are selected: 5 minus the one removed row before it gives 4.
        QTest::newRow("rows 2 and 5 of ten") << "0010010000" << 0 << "ABDEGHIJ" << 4;
        QTest::newRow("first row") << "100" << 7 << "BC" << 0;
        QTest::newRow("last row") << "001" << 0 << "AB" << 2;
        // With every row removed: 2 minus 2 gives 0.
        QTest::newRow("every row") << "111" << 0 << "" << 0;
        // With no row selected, the previous index comes back as it was.
        QTest::newRow("nothing selected keeps the old index") << "000" << 5 << "ABC" << 5;
    }

    void removal()
    {
        QFETCH(QString, selected);
        QFETCH(int, previous);
        QFETCH(QString, remaining);
        QFETCH(int, lastRemoved);
        const RemovalPlan plan = PlanRemoval(Flags(selected), previous);
        QCOMPARE(Letters(plan.remaining), remaining);
        QCOMPARE(plan.lastRemovedIndex, lastRemoved);
    }

    void droppedFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");

        // The extension is the text after the last dot of the file name, compared against the list
        // without regard to case. So .PPTX and .Ppt pass, and .pptx.bak does not.
        QTest::newRow("pptx") << "/a/Deck.pptx" << true;
        QTest::newRow("ppsm") << "/a/show.ppsm" << true;
        QTest::newRow("upper-case extension") << "/a/Deck.PPTX" << true;
        QTest::newRow("mixed case") << "/a/Deck.Ppt" << true;
        QTest::newRow("upper case, other type") << "/a/NOTES.TXT" << false;
        QTest::newRow("other type") << "/a/notes.txt" << false;
        QTest::newRow("no extension") << "/a/pptx" << false;
        QTest::newRow("dot in the folder only") << "/a.pptx/readme" << false;
        QTest::newRow("longer extension") << "/a/Deck.pptxx" << false;
        QTest::newRow("last dot counts") << "/a/Deck.pptx.bak" << false;
    }

    void droppedFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        // The accepted extensions are written in lower case, each with its dot.
        const std::vector<std::string> extensions{".ppt", ".pptx", ".pptm", ".pps", ".ppsx", ".ppsm"};
        QCOMPARE(IsAcceptedDroppedFile(path.toStdString(), extensions), accepted);
    }

    // Contains matches the stored text exactly. A change in case or a trailing space misses, and
    // after Remove the path is no longer found.
    void pathIndexIsExact()
    {
        PathIndex index;
        index.Add("/data/Deck.pptx");
        QVERIFY(index.Contains("/data/Deck.pptx"));
        QVERIFY(!index.Contains("/data/deck.pptx"));
        QVERIFY(!index.Contains("/data/Deck.pptx "));
        index.Remove("/data/Deck.pptx");
        QVERIFY(!index.Contains("/data/Deck.pptx"));
    }
};

// These rules need no window, so QTEST_GUILESS_MAIN runs the tests under a QCoreApplication.
QTEST_GUILESS_MAIN(MergeListRulesTest)
#include "MergeListRulesTest.moc"
