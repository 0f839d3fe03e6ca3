#include "pages/HomePage.h"

#include "components/ActionFabComponent.h"
#include "utils/SharedControls.h"

#include <QVBoxLayout>

namespace pendrel::app {

namespace {
// The menu's area at the bottom-right corner of the screen.
constexpr int fabAreaWidth = 150;
constexpr int fabAreaHeight = 550;
} // namespace

HomePage::HomePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("homePage"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("page", true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(customAppBar(this));
    layout->addStretch(1);

    _fab = customFabWidget(this);
    // The menu's entries reach out to the left of its area.
    _fab->resize(fabAreaWidth + 150, fabAreaHeight);
}

void HomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _fab->move(width() - _fab->width() - 16, height() - _fab->height() - 16);
    _fab->raise();
}

} // namespace pendrel::app
