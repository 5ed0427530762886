#include "fakeservices.h"

#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvana"));
    // Counts are written as the locale groups digits; the tests expect English, wherever they run.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A fake asked what no test scripted fails the test that asked.
    corvana::test::SetUnscriptedReport([](const std::string& what) { ADD_FAILURE() << what; });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
