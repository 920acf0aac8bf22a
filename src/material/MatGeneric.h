#pragma once
// The material interface as far as the domain's grid operations need it: the
// reference density. The full material models extend it.

class CMatGeneric
{
public:
    CMatGeneric() = default;
    virtual ~CMatGeneric() = default;
    CMatGeneric(const CMatGeneric&) = delete;
    CMatGeneric& operator=(const CMatGeneric&) = delete;

    // Reference density.
    double Dens = 0.0;
};
