/*
 * Builds a centred logo and arms a one-shot timer that swaps the page for "/auth"; the timer
 * service must be registered first, or the constructor throws StateError.
 */
#include "pages/SplashPage.h"

#include "platform/Services.h"
#include "widgets/Navigator.h"

#include <QSvgWidget>
#include <QVBoxLayout>

namespace pendrel::app {

SplashPage::SplashPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("splashPage"));
    setAttribute(Qt::WA_StyledBackground);

    auto *logo = new QSvgWidget(QStringLiteral(":/assets/logos/splash-logo.svg"), this);
    logo->setObjectName(QStringLiteral("splashLogo"));
    logo->setFixedSize(512, 512);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(logo, 0, Qt::AlignCenter);

    // If another page is current by then, the navigator is left alone.
    _delay = Services::instance().timers().singleShot(delayMilliseconds, [this] {
        if (Navigator *navigator = Navigator::of(this);
            navigator && navigator->currentPage() == this)
            navigator->replace(QStringLiteral("/auth"));
    });
}

// Defined here, where TimerHandle is a complete type, as unique_ptr needs.
SplashPage::~SplashPage() = default;

} // namespace pendrel::app
