#pragma once
// The route table: every screen of the app by its route name.

#include "widgets/Navigator.h"

namespace pendrel::app {

struct AppPages {
    static RouteTable routes();
};

} // namespace pendrel::app
