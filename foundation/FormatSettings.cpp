/*
 * Gives every caller the same settings object, built on first use.
 */
#include "foundation/FormatSettings.h"

CFormatSettings& GetFormatSettings()
{
    static CFormatSettings settings;
    return settings;
}
