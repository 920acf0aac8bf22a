/*
 * Supplies New() for the axes actor through the plain factory macro.
 */
#include "vtkPreAxesActor.h"

#include "LathwerkVtkNew.h"

LATHWERK_PLAIN_NEW(vtkPreAxesActor)
