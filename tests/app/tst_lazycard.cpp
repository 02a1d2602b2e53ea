// The main window's lazily built cards: built once, only once the maker has returned, never
// while the window is going.
#include "app/unLazyCard.h"

#include <QObject>
#include <QPointer>
#include <QTest>

#include <memory>
#include <stdexcept>

class TLazyCardTest : public QObject
{
    Q_OBJECT

private slots:
    // A maker that throws leaves no card behind and no mark that one was built: the next use
    // builds it. A set-up that throws takes its half-made card along. Once built, it stays the
    // one card; gone with its window, it is not built again.
    void buildsOnceAndRetriesAfterAThrow()
    {
        QObject owner;
        TLazyCard<QObject> card;
        int made = 0;
        int throwsLeft = 1;
        int setUpThrowsLeft = 1;
        QPointer<QObject> halfMade;
        card.SetFactory(
            [&]() -> QObject * {
                ++made;
                if (throwsLeft-- > 0)
                    throw std::runtime_error("no card");
                return new QObject(&owner);
            },
            [&](QObject *ACard) {
                if (setUpThrowsLeft-- > 0) {
                    halfMade = ACard;
                    throw std::runtime_error("no set-up");
                }
            });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, card.Get());
        QVERIFY(!card.IfBuilt());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, card.Get());
        QVERIFY(!card.IfBuilt());
        QVERIFY(!halfMade);
        QObject *built = card.Get();
        QVERIFY(built);
        QCOMPARE(card.Get(), built);
        QCOMPARE(made, 3);
        delete built;
        QVERIFY(!card.Get());
        QCOMPARE(made, 3);
    }

    // A use while the maker runs starts no second card (and gets none yet); a use from the
    // set-up gets the card being set up.
    void reentrantUse()
    {
        QObject owner;
        TLazyCard<QObject> card;
        int made = 0;
        QObject *duringMake = &owner;
        QObject *duringSetUp = nullptr;
        card.SetFactory(
            [&] {
                ++made;
                duringMake = card.Get();
                return new QObject(&owner);
            },
            [&](QObject *) { duringSetUp = card.Get(); });
        QObject *built = card.Get();
        QVERIFY(built);
        QCOMPARE(made, 1);
        QCOMPARE(duringMake, nullptr);
        QCOMPARE(duringSetUp, built);
    }

    // During the window's teardown a card not built yet stays unbuilt; a built one is still
    // handed out.
    void retiredBuildsNothing()
    {
        QObject owner;
        int made = 0;
        const auto make = [&] {
            ++made;
            return new QObject(&owner);
        };
        TLazyCard<QObject> unbuilt;
        unbuilt.SetFactory(make);
        unbuilt.Retire();
        QVERIFY(!unbuilt.Get());
        QCOMPARE(made, 0);

        TLazyCard<QObject> built;
        built.SetFactory(make);
        QObject *card = built.Get();
        built.Retire();
        QCOMPARE(built.Get(), card);
        QCOMPARE(made, 1);
    }
};

QTEST_MAIN(TLazyCardTest)
#include "tst_lazycard.moc"
