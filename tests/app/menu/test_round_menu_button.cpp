/*
 * Grabs the button as an image at full and shrunken size, in both tones, and judges the disc and
 * the glyph by the colours of its pixels.
 */
#include "components/RoundMenuButton.h"
#include "themes/AppTheme.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace pendrel::app;

namespace {
// Sums the differences of the three colour channels: 0 for equal colours, 765 between black and
// white. Alpha is ignored.
int distance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}
} // namespace

TEST(RoundMenuButton, PaintsItsDiscAndGlyphAtTheCurrentDiameter)
{
    struct Case {
        RoundMenuButton::Tone tone;
        QColor disc;
        QColor glyph;
    };
    const Case cases[] = {
        {RoundMenuButton::Tone::Primary, theme::primary, Qt::white},
        {RoundMenuButton::Tone::Surface, Qt::white, theme::primary},
    };
    for (const Case &c : cases) {
        RoundMenuButton button(icon::add, c.tone, 56);
        // The open button shrinks to 70 % while the menu unfolds.
        for (const int diameter : {56, 39}) {
            SCOPED_TRACE(diameter);
            button.setDiameter(diameter);
            EXPECT_EQ(button.size(), QSize(diameter, diameter));
            const QImage image = button.grab().toImage();
            // Between the rim and the glyph: the disc.
            EXPECT_EQ(image.pixelColor(diameter / 2, diameter / 8), c.disc);
            // Round the centre: the glyph, scaled with the button.
            int glyphPixels = 0;
            // The middle half of the button each way: pixels 14 to 41 at a diameter of 56, and 9
            // to 27 at 39.
            const QRect middle(diameter / 4, diameter / 4, diameter / 2, diameter / 2);
            for (int y = middle.top(); y <= middle.bottom(); ++y)
                for (int x = middle.left(); x <= middle.right(); ++x)
                    glyphPixels += distance(image.pixelColor(x, y), c.glyph) <
                                           distance(image.pixelColor(x, y), c.disc)
                                       ? 1
                                       : 0;
            // Smoothed edge pixels count for whichever colour is nearer, ties for the disc. More
            // than 14 glyph pixels are needed at 56, more than 9 at 39.
            EXPECT_GT(glyphPixels, diameter / 4);
        }
    }
}
