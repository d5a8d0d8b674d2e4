// The parameter indices as plugin/Parameters.h defines them, read from the
// header so that tests hold no copy: bandParam { On: 0, Freq: 1, ... } (the
// offsets inside a band's block), globalParam { InputGain: 580, ... },
// bandCount and paramsPerBand.
import { readFileSync } from 'node:fs';

const header = readFileSync(new URL('../../plugin/Parameters.h', import.meta.url), 'utf8');

function constant(name) {
  const found = header.match(new RegExp(`inline constexpr int ${name} = (\\d+);`));
  if (!found) throw new Error(`plugin/Parameters.h defines no ${name}`);
  return Number(found[1]);
}

function enumeration(name) {
  const found = header.match(new RegExp(`enum class ${name} : int \\{([^}]*)\\}`));
  if (!found) throw new Error(`plugin/Parameters.h defines no enum ${name}`);
  return Object.fromEntries([...found[1].matchAll(/(\w+) = (\d+)/g)].map(([, key, value]) => [key, Number(value)]));
}

export const bandCount = constant('kBandCount');
export const paramsPerBand = constant('kParamsPerBand');
export const bandParam = enumeration('BandParam');
export const globalParam = enumeration('GlobalParam');

// The index of parameter `name` (a BandParam) of band `band` (0 to 35).
export const bandParamIndex = (band, name) => {
  if (!(name in bandParam)) throw new Error(`no band parameter ${name}`);
  return band * paramsPerBand + bandParam[name];
};
