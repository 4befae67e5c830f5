#pragma once

#include "shellcore/KX_FileCollector.h"

#include <string>

class QWidget;

// The main frame's ServiceSnapShot command: asks for the archive's name and an extra file,
// gathers and packs with a progress dialog, and tells the operator where the archive went or
// why none was made. The archive's path, or empty.
namespace KX_ServiceSnapshotCommand {

std::string Run(QWidget* parent, const KX_SnapshotSources& sources);

// The sources of the running application: its folders, work path and material file; the
// plate and the open job log as the frame gives them.
KX_SnapshotSources ApplicationSources(const KX_SnapshotPlate* plate, const KX_JobLogHandle& log);

} // namespace KX_ServiceSnapshotCommand
