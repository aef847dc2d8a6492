// Runs the Khronos glTF-Validator on every .gltf and .glb file under the
// folders (or files) given, buffers beside each file loaded as a reader
// would load them, and prints one line per file with its error, warning and
// info counts and each error. Exits 1 when any file has an error or none was
// found, 2 on bad arguments.
//
//   node tests/gltf/validate.js FOLDER_OR_FILE...

"use strict";
const fs = require("fs");
const path = require("path");
const validator = require("gltf-validator");

function filesUnder(target) {
  const stat = fs.statSync(target);
  if (!stat.isDirectory()) return [target];
  return fs.readdirSync(target).sort().flatMap((name) => {
    const full = path.join(target, name);
    if (fs.statSync(full).isDirectory()) return filesUnder(full);
    return /\.(gltf|glb)$/i.test(name) ? [full] : [];
  });
}

async function validate(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  return validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 0,
    writeTimestamp: false,
    externalResourceFunction: (uri) =>
      new Promise((resolve, reject) => {
        const beside = path.resolve(path.dirname(file), decodeURIComponent(uri));
        fs.readFile(beside, (err, data) => (err ? reject(err.toString()) : resolve(new Uint8Array(data))));
      }),
  });
}

async function main() {
  const targets = process.argv.slice(2);
  if (targets.length === 0) {
    console.error("usage: node validate.js FOLDER_OR_FILE...");
    process.exit(2);
  }
  const files = targets.flatMap(filesUnder);
  if (files.length === 0) {
    console.error(`glTF-Validator: no .gltf or .glb file under ${targets.join(", ")}`);
    process.exit(1);
  }
  let failed = 0;
  for (const file of files) {
    let report;
    try {
      report = await validate(file);
    } catch (error) {
      console.log(`${file}: not read: ${error}`);
      failed++;
      continue;
    }
    const issues = report.issues;
    console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ${issues.numInfos} infos`);
    for (const message of issues.messages.filter((m) => m.severity === 0)) {
      console.log(`  ${message.code} at ${message.pointer || message.offset}: ${message.message}`);
    }
    if (issues.numErrors > 0) failed++;
  }
  console.log(`glTF-Validator ${validator.version()}: ${files.length} files, ${failed} with errors`);
  process.exit(failed > 0 ? 1 : 0);
}

main();
