// The translations of the two facial controller rigs computed from the 52 face weights (0..1): the
// 70 MetaHuman controllers and the 46 panel controllers, in the orders of kMetaHumanControllerNames
// and kPanelControllerNames (name_tables.h). Only x and y are used; z is always 0.
#pragma once

namespace kinolyt::plugin {

void ComputeMetaHumanControllers(const double blend[52], double out[70][3]);
void ComputePanelControllers(const double blend[52], double out[46][3]);

}  // namespace kinolyt::plugin
