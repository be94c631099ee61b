// The message page's module (its table and process come with the page). The record every process
// sends to raise or clear a pilot message, the message numbers posted outside the page and the
// poster postPilotMessage are in pilotmsg.h, with the services, so that code below the pages
// posts without including this header.
#pragma once

#include "pilotmsg.h"
