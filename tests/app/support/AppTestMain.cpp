// The main of every widget test: a QApplication on the offscreen platform
// with the app's fonts and accessible interfaces, then GoogleTest.

#include "themes/AppTheme.h"
#include "widgets/AccessibleInterfaces.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    pendrel::app::AppTheme::apply(application, pendrel::app::ThemeKind::Light);
    pendrel::app::installAccessibleInterfaces();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
