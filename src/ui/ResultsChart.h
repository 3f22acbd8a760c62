#pragma once

#include "dispatch/Outcomes.h"

#include <QColor>

class QChartView;
class QWidget;

// The results window's bar chart: one bar per outcome, lying, named at its left with the
// label's word and in a colour of its own, the count at its end.
namespace resultschart {

// An empty chart, ready for show().
[[nodiscard]] QChartView* make(QWidget* parent);

// Shows `counts` in `view`, in their order, replacing what it showed; the value axis counts in
// whole numbers from 0.
void show(QChartView& view, const campaignreport::OutcomeCounts& counts);

// The colour of an outcome's bar.
[[nodiscard]] QColor colourOf(campaignreport::Outcome outcome);

} // namespace resultschart
