/*
 * Declares the info, resave, export and image subcommands. Each is a TCliCommand that gives its
 * name for dispatch, its help text through Usage, and does its work in the protected Execute,
 * which gets the arguments after the command name and the output that takes its text, JSON and
 * errors.
 */
#pragma once

#include "cli/unCliCommand.h"

// The commands that open one project and show it or write what the editor would write from it.
namespace CliTool {

class TInfoCommand : public TCliCommand
{
public:
    // Run in unCliTool.cpp picks a command by comparing the first program argument with this exact
    // string.
    QString Name() const override { return QStringLiteral("info"); }
    const char *Usage() const override;

protected:
    int Execute(const QStringList &AArguments, const TCliOutput &AOutput) override;
};

class TResaveCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("resave"); }
    const char *Usage() const override;

protected:
    int Execute(const QStringList &AArguments, const TCliOutput &AOutput) override;
};

class TExportCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("export"); }
    const char *Usage() const override;

protected:
    int Execute(const QStringList &AArguments, const TCliOutput &AOutput) override;
};

class TImageCommand : public TCliCommand
{
public:
    QString Name() const override { return QStringLiteral("image"); }
    const char *Usage() const override;

protected:
    int Execute(const QStringList &AArguments, const TCliOutput &AOutput) override;
};

} // namespace CliTool
