// The encoder's settings, each declared once: its kind, its property on the
// settings object, its default, the form property it mirrors and the name it
// is stored under. The fields, the property table, Assign and the control map
// in C++ are expanded from this list, and tools/formgen.py reads it to write
// the control map into the form resource and to check that every default is
// the form's design-time value. Stored names are a file format: never change
// one. A new setting is one line here and its control on the form.
//
// ZONTE_SETTINGS(SETTING, COMMENT) calls
//   SETTING(kind, property, default, "form path", "stored name")
// for each setting and COMMENT("text") for a comment line of the map, in map
// order. Kinds: Integer (int32_t), Boolean (bool), Text (std::string) and
// Lines (a list of lines that belongs to the settings object). The property
// is the form path with "." replaced by "_".
//
// formgen reads the lines below with a strict pattern: one entry per line,
// each argument as written here.
#pragma once

// clang-format off
#define ZONTE_SETTINGS(SETTING, COMMENT)                                                         \
  SETTING(Integer, Left, 314, "Left", "Left")                                                    \
  SETTING(Integer, Top, 184, "Top", "Top")                                                       \
  SETTING(Integer, Width, 478, "Width", "Width")                                                 \
  SETTING(Integer, Height, 427, "Height", "Height")                                              \
  COMMENT(";---short---")                                                                        \
  SETTING(Integer, gbFormat_ItemIndex, 0, "gbFormat.ItemIndex", "Format")                        \
  SETTING(Boolean, chkCompact_Checked, true, "chkCompact.Checked", "Compact")                    \
  /* The check box and edit field named "AddLeading" hold the trailing text. */                  \
  SETTING(Boolean, chkAddLeading_Checked, true, "chkAddLeading.Checked", "Add leading")          \
  SETTING(Text, edtAddLeading_Text, "#0D#0A", "edtAddLeading.Text", "Leading")                   \
  SETTING(Boolean, chkSetItem_Checked, true, "chkSetItem.Checked", "Set item")                   \
  SETTING(Text, edtItem_Text, "FULL_DATA_PACKET", "edtItem.Text", "Parser item")                 \
  SETTING(Boolean, chkSendDataSource_Checked, false, "chkSendDataSource.Checked", "Send data source") \
  SETTING(Text, edtDataSource_Text, "COM1", "edtDataSource.Text", "Data source")                 \
  SETTING(Lines, edtVars_Lines, {}, "edtVars.Lines", "Vars")
// clang-format on
