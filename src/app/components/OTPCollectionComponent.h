#pragma once
// The live code card of one account: its names, its last code (or "******"
// while masked), copy, refresh and edit controls, and the countdown ring. It
// draws its CodeCardState, which counts down and saves the record, and
// forwards the controls to it. The card itself takes the keyboard focus:
// Enter copies the code on show, or makes a fresh one while it is masked.
// Assistive tools see it as a group named by the account, its code and the
// seconds left, kept current as it ticks.

#include "stores/CodeCardState.h"
#include "widgets/CardFrame.h"

class QLabel;
class QToolButton;

namespace pendrel::app {

class CountdownRing;
class ElidedLabel;
class ModalDialogHost;

class OTPCollectionComponent : public CardFrame {
    Q_OBJECT
    Q_CLASSINFO("accessibleRole", "group")
public:
    explicit OTPCollectionComponent(OTPCollectionPtr record, QWidget *parent = nullptr);
    ~OTPCollectionComponent() override;

    const CodeCardState &state() const { return _state; }

    // Redraws the card from its record and its counters.
    void refresh();

Q_SIGNALS:
    // The edit control opened the account's dialog, which outlives the card.
    void accountDialogOpened(ModalDialogHost *dialog);

protected:
    void keyPressEvent(QKeyEvent *event) override;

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
