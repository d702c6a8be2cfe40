// Our stand-in for the windowing platform: dialogs made from templates, controls
// whose whole state lives in models, messages to dialog procedures, menus, timers,
// message boxes, file choosers and drops. Every call works headless; a front end
// (qt/) only shows the models and turns user actions into the User* calls.
//
// The one header the rest of the program includes; it stands over the parts below,
// as the API it stands in for has one header over many.
#pragma once

#include "winapi/controls.h"
#include "winapi/dialogs.h"
#include "winapi/list_control.h"
#include "winapi/menus.h"
#include "winapi/message_loop.h"
#include "winapi/messages.h"
#include "winapi/resources.h"
#include "winapi/row_pack.h"
#include "winapi/timeline_control.h"
#include "winapi/user_input.h"
