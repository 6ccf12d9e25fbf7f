// The load's warnings on the message lines: after a load, and again on the main menu's key.
#pragma once
#include <string>
#include <vector>

// The lines the list shows: the count line when some warnings were not told one by one, then
// every warning told, in order.
std::vector<std::string> RD_SHOW_LINES();
// Shows the list four message lines at a time, a key after each page (Escape ends it early);
// when there is nothing to show, says so only when asked is set.
void RD_SHOW(bool asked);
