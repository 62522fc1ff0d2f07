/*
 * Builds a PowerShell update script as plain text, embedding every path as a single-quoted literal
 * and running the steps in a fixed order.
 */
#include "vonu_apply_script.h"

#include <QStringList>

namespace {

// A PowerShell literal: nothing inside single quotes is expanded, and a
// single quote is written twice.
QString quoted(QString path)
{
    // For example, O'Neil becomes 'O''Neil', so paths with spaces, dollar signs or quotes reach
    // the script unchanged.
    return QLatin1Char('\'') + path.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

} // namespace

QString vonuApplyScript(const QString& dest, const QString& exe, qint64 pid, bool restart, const QString& work,
                        const QString& zip)
{
    QStringList lines{
        QStringLiteral("$zip = ") + quoted(zip) + QStringLiteral("; $work = ") + quoted(work)
            + QStringLiteral("; $dest = ") + quoted(dest) + QStringLiteral("; $exe = ") + quoted(exe),
        QStringLiteral("Wait-Process -Id %1 -Timeout 120 -ErrorAction SilentlyContinue").arg(pid),
        QStringLiteral("Start-Sleep -Milliseconds 700"),
        QStringLiteral("try {"),
        QStringLiteral("  if (Test-Path -LiteralPath $work) { Remove-Item -LiteralPath $work -Recurse -Force }"),
        QStringLiteral("  Expand-Archive -LiteralPath $zip -DestinationPath $work -Force -ErrorAction Stop"),
        QStringLiteral("  $src = Get-ChildItem -LiteralPath $work -Directory | Select-Object -First 1"),
        QStringLiteral("  if (-not $src) { throw 'empty update' }"),
        QStringLiteral("  robocopy $src.FullName $dest /E /R:5 /W:1 /NFL /NDL /NJH /NJS /NP | Out-Null"),
        QStringLiteral("  if ($LASTEXITCODE -ge 8) { throw \"copy failed (robocopy $LASTEXITCODE)\" }"),
        QStringLiteral("  Remove-Item -LiteralPath $work -Recurse -Force; Remove-Item -LiteralPath $zip -Force"),
        QStringLiteral("} catch {"),
        QStringLiteral("  Add-Content -LiteralPath ($zip + '.log') -Value ((Get-Date -Format 'yyyy-MM-dd HH:mm:ss') + ' ' + $_)"),
        QStringLiteral("}"),
    };
    if (restart)
        lines.append(QStringLiteral("Start-Process -FilePath $exe"));
    return lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
}
