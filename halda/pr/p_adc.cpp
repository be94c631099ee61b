// The adc process on the process-loop template (see p_adc.h).
#include "p_adc.h"

#include "task_ids.h"

namespace {
const G2ProcessDef kAdcDef{TASK_ADC, 1, nullptr, 0, g2pPlaceholderDispatch, nullptr};
}

G2Process adcProc{&kAdcDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(adc, adcProc)
