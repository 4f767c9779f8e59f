/*
 * Swaps the global settings path for a temporary one and later restores it.
 */
#include "tests/support/settings_file.h"

#include "core/globals.h"

ScopedSettingsFile::ScopedSettingsFile() : m_saved(g_SettingsFile) { g_SettingsFile = m_dir / "Kestrum.ini"; }

ScopedSettingsFile::~ScopedSettingsFile() { g_SettingsFile = m_saved; }
