#pragma once

#include "bench/quietservices.h"
#include "settings/settings.h"
#include "ui/vexilfrm.h"

namespace corvana::bench {

// All that a window driven by a program needs from its surroundings; the settings are the
// real per-user ones, wherever InitSettingsPath put them.
struct QuietServices
{
    AnsweringDialog dialog;
    KeptMessages messages;
    NoOle ole;
    NoHelp help;
    IniSettings settings;

    Services all() { return {dialog, messages, ole, help, settings}; }
};

} // namespace corvana::bench
