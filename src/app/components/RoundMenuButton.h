#pragma once
// A round button of the floating action menu: a filled disc with a Material
// Icons glyph, both drawn to the button's current diameter, so that the
// open button can shrink frame by frame without restyling.

#include <QToolButton>

namespace pendrel::app {

class RoundMenuButton : public QToolButton {
    Q_OBJECT
public:
    // Primary: a disc of the primary colour with a white glyph; Surface: a
    // white disc with a glyph of the primary colour.
    enum class Tone { Primary, Surface };

    RoundMenuButton(QChar glyph, Tone tone, int diameter, QWidget *parent = nullptr);

    int diameter() const { return width(); }
    void setDiameter(int diameter);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Tone _tone;
};

} // namespace pendrel::app
