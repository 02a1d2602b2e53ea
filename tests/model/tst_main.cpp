#include <QCoreApplication>

#include <gtest/gtest.h>

// A QCoreApplication switches the C library to the user's locale, as in the
// editor, so that the document's number texts are tested under the same trap.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
