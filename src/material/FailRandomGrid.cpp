// The random failure coefficients of particles and grid cells.

#include "body/Body.h"
#include "domain/Grid.h"
#include "material/FailRandom.h"

#include <memory>

void CFailRandom::SetRandomCoefficient(CParticle* particle, CGrid* grid) const
{
    if (!particle->HasExtraProp(MPM::RandomFailureCoefficient))
        return;
    if (RandomType == 1.0) {
        (*particle)[MPM::RandomFailureCoefficient] = GetRandom();
    } else if (RandomType == 2.0) {
        unsigned cell = 0;
        if (grid && grid->CellRandomCoefficient && grid->InWhichCell(particle->Position, cell) &&
            cell < grid->NumCell)
            (*particle)[MPM::RandomFailureCoefficient] = grid->CellRandomCoefficient[cell];
    }
}

void CFailRandom::SetCellRandomCoefficient(CGrid* grid) const
{
    std::unique_ptr<double[]> values(new double[grid->NumCell]);
    for (std::uint32_t i = 0; i < grid->NumCell; ++i)
        values[i] = GetRandom();
    // The array of an earlier body is freed here, not kept until the grid ends.
    grid->DeleteRandomCoefficient();
    grid->CellRandomCoefficient = values.release();
}

void CFailRandom::SetParticleRandomCoefficient(CGrid* grid, CBody* body) const
{
    if (RandomType == 2.0 && grid)
        SetCellRandomCoefficient(grid);
    for (CParticle& particle : body->Particles)
        SetRandomCoefficient(&particle, grid);
}
