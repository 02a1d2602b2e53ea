// The project state: identity to and from a file name, and a signal for every real change.
#include "model/unProjectState.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// Converts to the platform's separators so that expectations compare with what the state returns.
QString Native(const char *APath)
{
    return QDir::toNativeSeparators(QString::fromUtf8(APath));
}
} // namespace

TEST(ProjectState, FileNameFromIdentityAddsASeparatorOnlyWhenMissing)
{
    TProjectState state;
    state.SetIdentity(QStringLiteral("Lights"), Native("/home/u/Projects"));
    EXPECT_EQ(state.FileNameFromIdentity(), Native("/home/u/Projects/Lights.vcp"));
    state.SetFolder(Native("/home/u/Projects/"));
    EXPECT_EQ(state.FileNameFromIdentity(), Native("/home/u/Projects/Lights.vcp"));
}

TEST(ProjectState, IdentityFromFileNameKeepsInnerDotsAndTheTrailingSeparator)
{
    TProjectState state;
    state.SetIdentityFromFileName(QStringLiteral("/home/u/my.projects/kitchen.v2.vcp"));
    // Only the last extension is removed, so dots in the name and in the folder stay. The folder
    // keeps its trailing separator.
    EXPECT_EQ(state.Name(), QStringLiteral("kitchen.v2"));
    EXPECT_EQ(state.Folder(), Native("/home/u/my.projects/"));
    // And back to the same file.
    EXPECT_EQ(state.FileNameFromIdentity(), Native("/home/u/my.projects/kitchen.v2.vcp"));
}

TEST(ProjectState, SignalsEveryChangeAndNothingElse)
{
    TProjectState state;
    QSignalSpy any(&state, &TProjectState::StateChanged);
    QSignalSpy changed(&state, &TProjectState::ChangedChanged);
    QSignalSpy open(&state, &TProjectState::OpenChanged);
    QSignalSpy identity(&state, &TProjectState::IdentityChanged);

    state.SetChanged(true);
    state.SetChanged(true); // no change, no signal
    state.SetOpen(true);
    state.SetNeedsSaveDialog(true);
    state.SetIdentity(QStringLiteral("A"), QStringLiteral("/f"));
    state.SetName(QStringLiteral("A"));
    state.SetFileName(QStringLiteral("/f/A.vcp"));
    state.SetFileName(QStringLiteral("/f/A.vcp"));

    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed.at(0).at(0).toBool());
    EXPECT_EQ(open.count(), 1);
    EXPECT_EQ(identity.count(), 1);
    // StateChanged counts five of the eight calls; the repeated SetChanged call is not among them.
    // NeedsSaveDialog has no signal of its own and shows only here.
    EXPECT_EQ(any.count(), 5);
}

TEST(ProjectState, FlagReadsAndWritesThroughTheState)
{
    TProjectState state;
    // The flag binds a getter and a setter of one state. Reading it always asks the state, so a
    // later SetChanged(false) shows through at once.
    TProjectStateFlag changed(&state, &TProjectState::IsChanged, &TProjectState::SetChanged);
    TProjectStateFlag open(&state, &TProjectState::IsOpen, &TProjectState::SetOpen);
    EXPECT_FALSE(changed);
    changed = true;
    EXPECT_TRUE(state.IsChanged());
    open = changed; // copies the value, never the binding
    EXPECT_TRUE(state.IsOpen());
    state.SetChanged(false);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(open);
}
