#include "main/PendrelApp.h"

#include "routes/AppPages.h"
#include "widgets/Navigator.h"

#include <QVBoxLayout>

namespace pendrel::app {

PendrelApp::PendrelApp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pendrelApp"));
    setAccessibleName(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _navigator = new Navigator(AppPages::routes(), this);
    layout->addWidget(_navigator);
    _navigator->push(initialRoute);
}

} // namespace pendrel::app
