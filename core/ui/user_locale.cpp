/*
 * Switches wx to the environment's locale, then returns number formatting to C.
 */
#include "core/ui/user_locale.h"

#include <wx/uilocale.h>

#include <clocale>

bool UseUserLocale() {
  const bool used = wxUILocale::UseDefault();
  // Must come second: UseDefault can change the numeric category as well.
  std::setlocale(LC_NUMERIC, "C");
  return used;
}
