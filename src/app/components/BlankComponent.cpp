/*
 * Lays out a vertically centred column: a scaled illustration above a rich-text paragraph with one
 * link. The link's address and label are read from the settings once, when the widget is built,
 * and activating it goes through the url service. The paragraph's side margins are set in the
 * callback given to followPageWidth, so they depend on the page's width, not on this widget's own.
 */
#include "components/BlankComponent.h"

#include "platform/Services.h"
#include "themes/AppTheme.h"
#include "utils/SharedControls.h"

#include <QLabel>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace pendrel::app {

namespace {
constexpr int wideDesktop = 1500;
constexpr int illustrationHeight = 240;
} // namespace

int BlankComponent::sideMargin(int windowWidth)
{
    if (widthClassOf(windowWidth) != WidthClass::Desktop)
        return 0;
    return windowWidth >= wideDesktop ? 300 : 100;
}

BlankComponent::BlankComponent(QWidget *page, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("blankComponent"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);
    layout->addStretch(1);

    auto *art = new QSvgWidget(QStringLiteral(":/assets/icons/home-section.svg"), this);
    art->setObjectName(QStringLiteral("blankIllustration"));
    const QSize natural = art->renderer()->defaultSize();
    // Only the height is meant to bind; 10000 is a width bound that ordinary shapes stay under, so
    // a 480 by 360 drawing becomes 320 by 240. An empty default size has no proportions to keep,
    // hence the fixed fallback.
    art->setFixedSize(natural.isEmpty()
                          ? QSize(360, illustrationHeight)
                          : natural.scaled(10000, illustrationHeight, Qt::KeepAspectRatio));
    layout->addWidget(art, 0, Qt::AlignHCenter);

    const AppSettings &settings = Services::instance().settings();
    const QString link =
        QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: none;\">%3</a>")
            .arg((settings.websiteBaseUrl + QStringLiteral("/")).toHtmlEscaped(),
                 theme::primary.name(), settings.websiteLabel.toHtmlEscaped());
    _paragraph = new QLabel(this);
    _paragraph->setObjectName(QStringLiteral("blankParagraph"));
    _paragraph->setTextFormat(Qt::RichText);
    // The label parses the whole string as rich text, so the plain parts are escaped too and the
    // anchor is the only markup.
    _paragraph->setText(
        QStringLiteral(
            "To add one-time passwords, e.g. for two-factor authentication, scan a QR code "
            "or manually enter a secret key to set it up. Visit ")
            .toHtmlEscaped() +
        link + QStringLiteral(" for more details.").toHtmlEscaped());
    _paragraph->setWordWrap(true);
    _paragraph->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _paragraph->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // If this were true, QLabel would open the address itself and not emit linkActivated, and the
    // handler below would not run.
    _paragraph->setOpenExternalLinks(false);
    AppTheme::setTextRole(_paragraph, "bodyLarge");
    connect(_paragraph, &QLabel::linkActivated, this, [](const QString &address) {
        const QUrl url(address);
        if (url.isValid())
            Services::instance().urls().openUrl(url);
    });
    layout->addWidget(_paragraph);
    layout->addStretch(1);

    followPageWidth(page, this, [this](int width) {
        const int margin = sideMargin(width);
        _paragraph->setContentsMargins(margin, 0, margin, 0);
    });
}

} // namespace pendrel::app
