#pragma once
// The live code card of one account: its names, its last code (or "******"
// while masked), copy, refresh and edit controls, and the countdown ring. It
// draws its CodeCardState, which counts down and saves the record, and
// forwards the controls to it. Assistive tools see it as a group named by
// the account, its code and the seconds left, kept current as it ticks.

#include "stores/CodeCardState.h"

#include <QFrame>

class QLabel;
class QToolButton;

namespace pendrel::app {

class CountdownRing;
class ElidedLabel;

class OTPCollectionComponent : public QFrame {
    Q_OBJECT
    Q_CLASSINFO("accessibleRole", "group")
public:
    explicit OTPCollectionComponent(OTPCollectionPtr record, QWidget *parent = nullptr);
    ~OTPCollectionComponent() override;

    const CodeCardState &state() const { return _state; }

    // Redraws the card from its record and its counters.
    void refresh();

private:
    void copyCode();
    void openAccountDialog();
    QWidget *buildHeader();
    QWidget *buildCodeRow();
    // Names the card and its controls after the account and what it shows.
    void nameForAssistiveTools(bool withIssuer);

    // First, so that its tick ends before the widgets it redraws go.
    CodeCardState _state;

    ElidedLabel *_title = nullptr;
    ElidedLabel *_subtitle = nullptr;
    QWidget *_nameOnlySpacer = nullptr;
    QLabel *_code = nullptr;
    QToolButton *_edit = nullptr;
    QToolButton *_copy = nullptr;
    QToolButton *_refresh = nullptr;
    CountdownRing *_ring = nullptr;
};

} // namespace pendrel::app
