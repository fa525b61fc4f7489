#pragma once
// Qt's own messages go to the host's logger under the target "qt", at the level Qt gave them: a
// critical message as an error, a fatal one as a fatal error (framework/panic.h). The two
// warnings said at every start once the scene graph draws in software without OpenGL are
// expected there and go out as debug lines. Installed once, before the Qt application exists;
// the handler runs on whichever thread Qt says something.

namespace qm::detail {

void route_qt_messages();

}  // namespace qm::detail
