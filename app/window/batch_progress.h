#pragma once

class QWidget;

namespace tav {

class TCaptionWorkflow;

/// Object name of the box that shows the window's batch progress.
inline constexpr const char* kBatchProgressName = "BatchProgress";

/// Batch Pictures Draw in the window. The workflow asks its question first; the progress
/// box appears only when the first picture is taken, so it can never come up over the
/// question. The box is modal over the whole program and shown at once, and it cannot be
/// closed half-way: while the run lasts the main window takes no input, and what the user
/// does to it is dropped, not held back to replay after the run. The workflow's message
/// boxes (a picture that cannot be loaded, the closing summary) are owned by the top modal
/// box and so stay above it. Window owns the box; errors pass to the caller.
void RunBatchWithProgress(QWidget& Window, TCaptionWorkflow& Workflow);

}  // namespace tav
