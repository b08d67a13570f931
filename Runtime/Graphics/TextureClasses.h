#pragma once
// Registration of the texture asset classes and the quality levels: factories, transfers and the
// class start-up work (the texture identifier map). Call before RegisterAllClasses.

void BindTextureClasses();
// The start-up records of the texture layer: the upload manager and its request pools, and the
// built-in textures made when engine graphics initialise.
void RegisterTextureStaticInit();
