#pragma once

#include <QString>

namespace data {

// The account every new account set is created with; the login dialog presets and shows it, and a
// reset password goes back to it.
inline const QString NewAccountSetUser = QStringLiteral("admin");
inline const QString NewAccountSetPassword = QStringLiteral("1");

} // namespace data
