#pragma once
// Accessible interfaces for the app's widgets whose Qt base class would
// tell assistive tools the wrong role or text: a LinkLabel is a link, the
// segments of a SegmentedSelector are radio buttons, an ElidedLabel is read
// by its whole text, a DecorativeGlyph and the ScreenSnapshot of a screen
// moving in are left out, and a class declaring
// Q_CLASSINFO("accessibleRole", "group") (a code card, a selector) is a named group.

namespace pendrel::app {

// Installs the interfaces for the whole application; call it once the
// QApplication exists. Calling it again changes nothing.
void installAccessibleInterfaces();

} // namespace pendrel::app
